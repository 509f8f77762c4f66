#pragma once
// The firm's notices, one page at a time from the web server.
#include <string>

#include "core/Records.h"

// Every notice received is also stored in the history database (by id). Any
// failure gives {0, pageNo, no notices}.
NoticePage GetHistoryNotices(std::string customCode, int pageNo, int pageSize,
                             std::string startDate, std::string endDate);
