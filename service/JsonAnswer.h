#pragma once
// Reading the servers' JSON answers. Nothing here throws: a wrong type or an
// out-of-range number gives the failure result.
#include <string>

#include <json/value.h>

// The value of morvek_code that means the action succeeded.
extern const char* const kSuccessCode;

// true exactly when the value is an object whose member morvek_code is the
// string "success".
bool IsSuccessAnswer(Json::Value value);

// int unchanged, unsigned converted, real truncated toward zero, string read
// as by atol, boolean 1 or 0; null, array and object -1. A number outside the
// range of int gives -1.
int JsonToInt(Json::Value value);

// The whole text parsed; false for an empty text or a parse error.
bool ParseJson(const std::string& text, Json::Value& root);
// ParseJson, and the root is an object or null.
bool ParseJsonObject(const std::string& text, Json::Value& root);
// The verdict of an answer that carries morvek_code: not empty, parses, root
// an object, IsSuccessAnswer.
bool IsSuccessAnswerText(const std::string& answer);

// Members of an object, typed. false (out untouched) when the value is not an
// object, the member is missing or has another type.
bool GetJsonString(const Json::Value& object, const char* key, std::string& out);
bool GetJsonInt(const Json::Value& object, const char* key, int& out);  // int or unsigned in range
bool GetJsonArray(const Json::Value& object, const char* key, Json::Value& out);
bool GetJsonObject(const Json::Value& object, const char* key, Json::Value& out);
// A member as text whatever its scalar type: a string as is, a number in
// decimal, a boolean "true"/"false", null or missing "". false for an array or
// object member or when the value is not an object.
bool GetJsonText(const Json::Value& object, const char* key, std::string& out);
