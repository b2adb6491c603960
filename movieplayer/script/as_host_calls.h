#pragma once

// Native code calling script functions: with the arguments already on the
// environment's operand stack (argument 0 at firstArgIndex, argument i at
// firstArgIndex - i), or built from a printf-like format. Each takes the
// function as a value or finds it by a path. They report only whether a
// call was made; what the function does with errors is its own business.

#include <cstdarg>

class GASEnvironment;
class GASObjectInterface;
class GASValue;
class GASString;
class GMvASCharacter;

bool GAS_Invoke(const GASValue& method, GASValue* result, GASObjectInterface* thisObject, GASEnvironment* env,
                int argCount, int firstArgIndex, const char* methodName);
bool GAS_Invoke(const GASValue& method, GASValue* result, const GASValue& thisValue, GASEnvironment* env,
                int argCount, int firstArgIndex, const char* methodName);
bool GAS_Invoke(const char* methodPath, GASValue* result, GASObjectInterface* thisObject, GASEnvironment* env,
                int argCount, int firstArgIndex);

// Format items: %d int, %b int as a boolean, %f double, %hf double (a float
// arrives promoted), %s UTF-8 text, %ls wide text, %n null, %u undefined;
// spaces, tabs and commas after an item are skipped. A malformed item is
// logged and takes nothing from args. The stack is left as it was found.
bool GAS_InvokeParsed(const GASValue& method, GASValue* result, GASObjectInterface* thisObject, GASEnvironment* env,
                      const char* argFormat, va_list args, const char* methodName);
bool GAS_InvokeParsed(const char* methodPath, GASValue* result, GASObjectInterface* thisObject, GASEnvironment* env,
                      const char* argFormat, va_list args);

// The path's value, the object or character that holds it (owner; undefined
// for a plain variable) and the character a target path named on the way
// (newTarget; may be null), through the environment's lookup.
bool GASHostLookupPath(GASEnvironment* env, const GASString& path, GASValue* out, GASValue* owner,
                       GMvASCharacter** newTarget);
