#pragma once
// The fuzz program's stand-in for the HTTP transport (service/HttpTransport.h).
#include <string>
#include <vector>

#include "service/HttpTransport.h"

namespace fuzz {

struct Transport {
    bool seeding = false;            // ask the fake servers and keep their answers
    std::string answer;              // what every request gets while fuzzing
    std::vector<std::string> seeds;  // answers kept while seeding
    std::vector<std::string> downloads;  // paths the download was asked to write
    long long requests = 0;
};

Transport& TheTransport();

}  // namespace fuzz
