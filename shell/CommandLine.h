#pragma once
// The command line of VARA.exe: blank-separated key=value pieces.
#include <string>

struct CommandLineArgs {
    std::string StartKqParam;
    std::string visible;
    std::string proxyType;
    std::string address;
    std::string port;
    std::string acount;
    std::string pwd;
    std::string domain;
};

// Fills the fields whose keys occur with a non-empty value; the others keep theirs.
void ParseCommandLine(const char* commandLine, CommandLineArgs& args);

// A start command "parameter,command"; "null" as parameter means none.
struct StartCommand {
    std::string parameter;
    std::string command;
};
StartCommand SplitStartCommand(const std::string& text);
