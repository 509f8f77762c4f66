// This test program binds the two libraries beside it as VARA.exe does.
#include "service/NoticeLibrary.h"
#include "service/SsoLibrary.h"

static SsoLibraryBinding ssoBinding;
static NoticeLibraryBinding noticeBinding;
