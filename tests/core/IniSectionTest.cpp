// A section read at once must give every key exactly what a profile read of
// that key gives on the same file: checked against the profile functions
// themselves, on the files the program can meet.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "core/AppContext.h"
#include "core/IniSection.h"
#include "tests/core/HexBytes.h"
#include "tests/core/TempProgramFolder.h"

namespace {

std::string ProfileRead(const std::string& path, const std::string& section,
                        const std::string& key, unsigned size) {
    std::vector<char> buf(size, '\0');
    DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buf.data(), size,
                                       path.c_str());
    return std::string(buf.data(), n);
}

std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

const std::string kZhong = Bytes("D6D0");      // 中
const std::string kWideSpace = Bytes("A1A1");  // the full-width space, U+3000

struct ParityCase {
    const char* name;
    std::string file;  // bytes of user.ini; "absent" for no file
    const char* section;
    std::vector<std::string> keys;
};

std::vector<ParityCase> ParityCases() {
    const std::string x254(254, 'x');
    std::string manyKeys = "[UserInfo]\r\n";
    for (int i = 0; i < 400; ++i) manyKeys += "key" + std::to_string(i) + "=value\r\n";
    manyKeys += "custId=at the end\r\n";
    return {
        {"case of keys and sections", "[userinfo]\r\nIsSave=1\r\nCUSTID=880001\r\n", "UserInfo",
         {"isSave", "ISSAVE", "custid", "custId"}},
        {"blanks around keys and values",
         "  [UserInfo]  \r\n  custId  =  880001  \r\n\tbranchId\t=\t1001 \t\r\n"
         "branchName= " + kWideSpace + kZhong + " " + kZhong + kWideSpace + " \r\n"
         " userType =\r\n",
         "UserInfo", {"custId", "branchId", "branchName", "userType", " custId "}},
        {"quotes",
         "[UserInfo]\r\ndq=\"quoted value\"\r\nsq='single'\r\nunmatched=\"open\r\n"
         "mixed=\"a'\r\nlone=\"\r\nloneSingle='\r\nempty=\"\"\r\ninner=a \"b\" c\r\n"
         "padded=\" in \"\r\nafter=\"x\"  \r\nonlyEnd=x\"\r\ndouble=\"\"x\"\"\r\n",
         "UserInfo",
         {"dq", "sq", "unmatched", "mixed", "lone", "loneSingle", "empty", "inner", "padded",
          "after", "onlyEnd", "double"}},
        {"duplicate keys and sections",
         "[UserInfo]\r\ncustId=first\r\nCustId=second\r\n[proxy]\r\nport=80\r\n"
         "[USERINFO]\r\ncustId=third\r\nbranchId=later section\r\n",
         "UserInfo", {"custId", "branchId", "port"}},
        {"comments and lines without =",
         "[UserInfo]\r\n;isSave=0\r\n  ; custId=1\r\n#branchId=2\r\nuserType\r\nuserType=5\r\n"
         "isSave=1\r\nbare\r\n\r\n\r\neq=a=b\r\n=no name\r\n",
         "UserInfo", {"isSave", "custId", "#branchId", "branchId", "userType", "bare", "eq"}},
        {"line ends", "[UserInfo]\ncustId=lf\rbranchId=cr\r\n\r\nisSave=0", "UserInfo",
         {"custId", "branchId", "isSave"}},
        {"no such section", "[Other]\r\ncustId=1\r\n[ UserInfo ]\r\nisSave=0\r\n", "UserInfo",
         {"custId", "isSave"}},
        {"no file", "absent", "UserInfo", {"custId"}},
        {"values at the cut",
         "[UserInfo]\r\nv253=" + x254.substr(1) + "\r\nv254=" + x254 + "\r\nv255=" + x254 +
             "y\r\nv300=" + std::string(300, 'z') + "\r\nq252=\"" + x254.substr(2) +
             "\"\r\nq253=\"" + x254.substr(1) + "\"\r\nq254=\"" + x254 + "\"\r\nq255=\"" +
             x254 + "y\"\r\ngbk127=" + Repeat(kZhong, 127) + "\r\ngbk128=" +
             Repeat(kZhong, 128) + "\r\noddGbk=a" + Repeat(kZhong, 127) + "\r\n",
         "UserInfo",
         {"v253", "v254", "v255", "v300", "q252", "q253", "q254", "q255", "gbk127", "gbk128",
          "oddGbk"}},
        {"secrets at the cut",
         "[proxy]\r\ns8190=" + std::string(8190, 's') + "\r\ns8191=" + std::string(8191, 's') +
             "\r\ns8192=" + std::string(8192, 's') + "\r\nq8191=\"" + std::string(8190, 's') +
             "\"\r\n",
         "proxy", {"s8190", "s8191", "s8192", "q8191"}},
        {"a section longer than a first read", manyKeys, "UserInfo", {"key0", "key399", "custId"}},
        {"gbk names and values",
         "[" + kZhong + "]\r\n" + kZhong + "=" + kZhong + "\r\n[UserInfo]\r\nbranchName=" +
             Bytes("C9CFBAA3D3AAD2B5B2BF") + "\r\nslash=" + Bytes("815C") + "=" + Bytes("815D") +
             "\r\n",
         "UserInfo", {"branchName", "slash"}},
        {"gbk section", "[" + kZhong + "]\r\n" + kZhong + "=" + kZhong + "\r\nk=v\r\n",
         kZhong.c_str(), {kZhong, "k"}},
        {"utf-8 with a byte order mark",
         "\xEF\xBB\xBF[UserInfo]\r\nbranchName=\xE4\xB8\xAD\xE6\x96\x87\r\n", "UserInfo",
         {"branchName"}},
        {"utf-16 with a byte order mark",
         std::string("\xFF\xFE[\0U\0s\0e\0r\0I\0n\0f\0o\0]\0\r\0\n\0k\0=\0\x2D\x4E\r\0\n\0",
                     36),
         "UserInfo", {"k"}},
        {"a NUL in a line", std::string("[UserInfo]\r\na=x\0isSave=0\r\nisSave=1\r\n", 36),
         "UserInfo", {"a", "isSave"}},
    };
}

TEST(IniSectionTest, EachKeyReadsAsAProfileReadOfIt) {
    TempProgramFolder folder;
    const std::string path = folder.Config() + "\\user.ini";
    for (const ParityCase& c : ParityCases()) {
        SCOPED_TRACE(c.name);
        DeleteFileA(path.c_str());
        if (c.file != "absent") folder.WriteFile("Config\\user.ini", c.file);
        const IniSection section(path, c.section);
        for (const std::string& key : c.keys) {
            for (unsigned size : {kIniValueBuffer, kIniSecretBuffer}) {
                EXPECT_EQ(Hex(section.Read(key, size)), Hex(ProfileRead(path, c.section, key, size)))
                    << key << " into " << size;
            }
        }
    }
}

// The reads the program makes: a value as ReadUserIni gives it, a secret as
// ReadUserIniSecret, whatever form the file holds.
TEST(IniSectionTest, ProgramReadsMatchTheSingleReads) {
    TempProgramFolder folder;
    AppContext ctx;
    ctx.LoadConfiguration(folder.Path());
    const std::string protectedPwd = ProtectSecret("s3cret");
    ASSERT_GT(protectedPwd.size(), kIniValueBuffer);
    const std::string file = "[proxy]\r\nport=\" 8080 \"\r\naddress=" + std::string(300, 'h') +
                             "\r\npwd=" + protectedPwd + "\r\nplain= 'pw' \r\ncut=" +
                             std::string(8191, 'p') + "\r\nbad=dpapi:zz\r\n";
    folder.WriteFile("Config\\user.ini", file);
    const IniSection proxy = ctx.ReadUserIniSection("proxy");
    for (const char* key : {"port", "address", "pwd", "plain", "cut", "bad", "absent"}) {
        EXPECT_EQ(proxy.Get(key), ctx.ReadUserIni("proxy", key)) << key;
        EXPECT_EQ(proxy.GetSecret(key), ctx.ReadUserIniSecret("proxy", key)) << key;
    }
    EXPECT_EQ(proxy.GetSecret("pwd"), "s3cret");
    EXPECT_EQ(proxy.GetSecret("cut"), "");  // it filled the buffer: a cut secret is no secret
    EXPECT_EQ(proxy.Get("port"), " 8080 ");
    EXPECT_EQ(proxy.Get(std::string(255, 'k')), "");
}

// What the start takes from domain.ini and user.ini is what each key reads as.
TEST(IniSectionTest, StartTakesEachServerAndProxyValueAsItsOwnRead) {
    TempProgramFolder folder;
    folder.WriteFile("Config\\domain.ini",
                     "[DOMAIN]\r\n; servers\r\nPARLINO_CONTEXT = /kq \r\nupload_context=\"/up\"\r\n"
                     "PARLINO_DOMAIN=127.0.0.1:81\r\nPARLINO_DOMAIN=127.0.0.1:99\r\n"
                     "PARLINO_DOMAIN_FEEDBACK='127.0.0.1:82'\r\nFILEUPLOAD_DOMAIN\r\n"
                     "USER_MESSAGE_SERVER_DOMAIN=127.0.0.1:83\r\n"
                     "USER_OFFLINE_MESSAGE_SERVER_DOMAIN=\"127.0.0.1:84\r\n"
                     "KH_STATUS_SERVER_DOMAIN=" + std::string(300, 'k') + "\r\n"
                     "ANNOUNCEMENT_DOMAIN=\t127.0.0.1:85\t\r\n[domain]\r\nFILEUPLOAD_DOMAIN=x\r\n");
    folder.WriteFile("Config\\user.ini", "[Proxy]\r\nPROXYTYPE=1\r\naddress=\" 10.0.0.1\"\r\n"
                                         "port=8080\r\nport=3128\r\nacount='u'\r\npwd=\"pw\"\r\n"
                                         ";domain=CORP\r\n");
    AppContext ctx;
    ctx.LoadConfiguration(folder.Path());
    const DomainSettings s = ctx.GetDomainSettings();
    const std::pair<const std::string*, const char*> servers[] = {
        {&s.parlinoContext, "PARLINO_CONTEXT"},
        {&s.uploadContext, "UPLOAD_CONTEXT"},
        {&s.parlinoDomain, "PARLINO_DOMAIN"},
        {&s.parlinoDomainFeedback, "PARLINO_DOMAIN_FEEDBACK"},
        {&s.fileUploadDomain, "FILEUPLOAD_DOMAIN"},
        {&s.userMessageServerDomain, "USER_MESSAGE_SERVER_DOMAIN"},
        {&s.userOfflineMessageServerDomain, "USER_OFFLINE_MESSAGE_SERVER_DOMAIN"},
        {&s.khStatusServerDomain, "KH_STATUS_SERVER_DOMAIN"},
        {&s.announcementDomain, "ANNOUNCEMENT_DOMAIN"},
    };
    for (const auto& server : servers)
        EXPECT_EQ(*server.first, ctx.ReadDomainIni("domain", server.second)) << server.second;
    EXPECT_EQ(s.parlinoDomain, "127.0.0.1:81");
    EXPECT_EQ(s.uploadContext, "/up");

    const ProxySettings p = ctx.GetProxySettings();
    EXPECT_EQ(p.proxyType, ctx.ReadUserIni("proxy", "proxyType"));
    EXPECT_EQ(p.address, ctx.ReadUserIni("proxy", "address"));
    EXPECT_EQ(p.port, ctx.ReadUserIni("proxy", "port"));
    EXPECT_EQ(p.acount, ctx.ReadUserIni("proxy", "acount"));
    EXPECT_EQ(p.pwd, ctx.ReadUserIniSecret("proxy", "pwd"));
    EXPECT_EQ(p.domain, ctx.ReadUserIni("proxy", "domain"));
    EXPECT_EQ(p.port, "8080");
    EXPECT_EQ(p.pwd, "pw");
}

}  // namespace
