#include "foundation/command_line.h"

#include <cstdlib>
#include <cstring>
#include <map>

int GArgc = 0;
char** GArgv = nullptr;

namespace {

// std::string compares bytes as unsigned values, shorter first on a tie:
// keys match exactly and case-sensitively.
std::map<std::string, std::string> s_command_arg_map;
std::string s_full_args;

void TrimTrailing(std::string& value)
{
    const size_t keep = value.find_last_not_of(" \t\f\v\n\r\"");
    value.erase(keep == std::string::npos ? 0 : keep + 1);
}

}  // namespace

void CommandLineParser::Init(const char* text)
{
    if (!text) return;
    s_full_args = text;
    const char* p = text;
    while (*p != '\0') {
        if (*p != '-') {
            ++p;
            continue;
        }
        ++p;  // exactly one dash: "--x" is the key "-x"
        const char* key_start = p;
        while (*p != '\0' && *p != ' ') ++p;
        std::string key(key_start, p);
        if (*p == '\0') {
            s_command_arg_map[key].clear();
            break;
        }
        ++p;  // the space that ended the key
        if (*p == '-') {
            s_command_arg_map[key].clear();
            continue;
        }
        // A dash always starts the next switch, so values never hold one.
        const char* value_start = p;
        while (*p != '\0' && *p != '-') ++p;
        std::string value(value_start, p);
        TrimTrailing(value);
        s_command_arg_map[key] = std::move(value);
    }
}

void CommandLineParser::AddKey(const char* key, const char* value)
{
    s_command_arg_map[key] = value;
}

bool CommandLineParser::KeyExists(const char* key)
{
    return s_command_arg_map.count(key) != 0;
}

const char* CommandLineParser::GetArg(const char* key)
{
    const auto it = s_command_arg_map.find(key);
    return it == s_command_arg_map.end() ? nullptr : it->second.c_str();
}

std::string CommandLineParser::GetStringArg(const char* key)
{
    const char* value = GetArg(key);
    return value != nullptr ? std::string(value) : std::string();
}

bool CommandLineParser::GetArg(const char* key, float& out)
{
    const char* value = GetArg(key);
    if (value == nullptr) return false;
    out = float(std::strtod(value, nullptr));
    return true;
}

bool CommandLineParser::GetArg(const char* key, int& out)
{
    const char* value = GetArg(key);
    if (value == nullptr) return false;
    out = int(std::strtol(value, nullptr, 10));
    return true;
}

const char* CommandLineParser::GetArgs()
{
    return s_full_args.c_str();
}

void CommandLineParser::Shutdown()
{
    s_command_arg_map.clear();
    s_full_args.clear();
}

const char* AppVersion::GetRevision()
{
    return "Debug";
}
const char* AppVersion::GetRevisionRange()
{
    return "Debug";
}
const char* AppVersion::GetModified()
{
    return "Modified";
}
const char* AppVersion::GetMixedStatus()
{
    return "Mixed revision WC";
}
const char* AppVersion::GetDateBuilt()
{
    return "JUST NOW";
}
const char* AppVersion::GetConfiguration()
{
    return "Production";
}
const char* AppVersion::GetSourceURL()
{
    return "local";
}
