#include "util/splitUpper.h"

#include <cstring>

std::vector<std::string>* splitUpper(const char* text, const char* delimiters) {
    auto* tokens = new std::vector<std::string>();
    if (!text || !*text) return tokens;
    if (!delimiters) delimiters = "";
    std::string copy(text);
    // strtok_r cuts exactly as strtok does, but keeps its position here instead of in process-wide state.
    char* position = nullptr;
    for (char* token = strtok_r(&copy[0], delimiters, &position); token;
         token = strtok_r(nullptr, delimiters, &position)) {
        std::string item(token);
        for (char& c : item) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        tokens->push_back(item);
    }
    return tokens;
}
