#pragma once

#include <string>

extern int GArgc;
extern char** GArgv;

// Process-wide store of "-key value" switches.
class CommandLineParser {
public:
    static void Init(const char* text);
    static void AddKey(const char* key, const char* value);
    static bool KeyExists(const char* key);
    static const char* GetArg(const char* key);
    static std::string GetStringArg(const char* key);
    static bool GetArg(const char* key, float& out);
    static bool GetArg(const char* key, int& out);
    static const char* GetArgs();
    static void Shutdown();
};

class AppVersion {
public:
    static const char* GetRevision();
    static const char* GetRevisionRange();
    static const char* GetModified();
    static const char* GetMixedStatus();
    static const char* GetDateBuilt();
    static const char* GetConfiguration();
    static const char* GetSourceURL();
};
