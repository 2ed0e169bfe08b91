#pragma once
// The preferences file's contents in memory, and its text form. One line per value:
//   int <key>=<decimal 32-bit value>
//   string <key>=<text>
// In key and text, '\' starts an escape: \\ \= \n \r \t, or \xHH for any other byte below
// 0x20 and for 0x7F; all other bytes are themselves, so UTF-8 text stays readable. Empty lines
// and lines starting with '#' are comments. Lines that cannot be read are kept as they are, so
// a write never drops what a newer version of the suite stored.
#include <string>
#include <vector>

namespace QN {

class PreferenceTable {
public:
    enum class Type { Int, String };

    struct Value {
        Type type = Type::Int;
        int number = 0;   // when Int
        std::string text; // when String
    };

    // Reads the text form; never fails (unreadable lines are only kept).
    static PreferenceTable Parse(const std::string& text);
    // The text form, one line per value, kept lines in their place.
    std::string Serialise() const;

    // The value of key, the last one when a key appears twice; none when absent.
    const Value* Find(const std::string& key) const;
    void SetInt(const std::string& key, int number);
    void SetString(const std::string& key, const std::string& text);

    static std::string Escape(const std::string& raw);
    // False when text holds an unknown or cut escape.
    static bool Unescape(const std::string& text, std::string& raw);

private:
    struct Line {
        bool parsed = false;
        std::string raw; // the line itself when not parsed
        std::string key;
        Value value;
    };

    void Set(const std::string& key, Value value);
    static bool ParseLine(const std::string& text, Line& line);

    std::vector<Line> mLines;
};

} // namespace QN
