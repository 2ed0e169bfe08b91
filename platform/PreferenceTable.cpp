/*
 * Turns the text form of a preferences file into a list of lines and back, and looks up or
 * replaces values in that list. Parse cuts the text at newlines and hands each line to ParseLine;
 * one that fails there keeps only its raw text. Serialise walks the same list in order and escapes
 * keys and texts again, so a newline or '=' inside them cannot break the line structure. Find and
 * Set agree that the last parsed line of a key is the valid one. The table has no lock of its own,
 * so threads that share one must arrange that themselves.
 */
#include "platform/PreferenceTable.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace QN {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Outside 0 to 15, so callers can tell a bad digit from the digit 0.
    return -1;
}

// A whole decimal 32-bit integer, nothing before or after it.
bool ParseInt(const std::string& text, int& number)
{
    // "-2147483648" has 11 characters, so 12 is enough, and no text this short can overflow
    // strtoll. Leading zeros are accepted: "007" gives 7.
    if (text.empty() || text.size() > 12)
        return false;
    size_t i = (text[0] == '-') ? 1 : 0;
    if (i == text.size())
        return false;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9')
            return false;
    // strtoll sets errno on failure but does not clear it, so an old error would make a good
    // number fail. "2147483648" converts without error and is refused by the range test.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno != 0 || value < INT_MIN || value > INT_MAX)
        return false;
    number = static_cast<int>(value);
    return true;
}

// Position of the first '=' that is not escaped, or npos.
size_t FindSeparator(const std::string& text, size_t from)
{
    for (size_t i = from; i < text.size(); ++i) {
        // The escaped character is stepped over unseen: in a\=b=c the '=' at index 2 is skipped
        // and the answer is 4.
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '=')
            return i;
    }
    return std::string::npos;
}

} // namespace

std::string PreferenceTable::Escape(const std::string& raw)
{
    std::string text;
    text.reserve(raw.size());
    for (const char c : raw) {
        // Plain char may be signed; UTF-8 bytes from 0x80 up would then be negative, count as
        // below 0x20 and index kHexDigits out of range.
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': text += "\\\\"; break;
        case '=': text += "\\="; break;
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        case '\t': text += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                text += "\\x";
                // Exactly two digits, high half first, because Unescape reads exactly two: byte
                // 0x07 becomes \x07.
                text += kHexDigits[byte >> 4];
                text += kHexDigits[byte & 0xF];
            } else {
                text += c;
            }
        }
    }
    return text;
}

bool PreferenceTable::Unescape(const std::string& text, std::string& raw)
{
    // text and raw must be different strings, since raw is emptied before text is read. After a
    // failure raw holds the part decoded so far.
    raw.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            raw += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case '\\': raw += '\\'; break;
        case '=': raw += '='; break;
        case 'n': raw += '\n'; break;
        case 'r': raw += '\r'; break;
        case 't': raw += '\t'; break;
        case 'x': {
            // Both digits must lie inside text: for \x1F the size is 4 and i + 2 is 3, which
            // passes; for \x1 the size is 3 and it is refused.
            if (i + 2 >= text.size())
                return false;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            raw += static_cast<char>(high * 16 + low);
            // Stops on the second digit; the loop's own ++i then moves past it.
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

bool PreferenceTable::ParseLine(const std::string& text, Line& line)
{
    // Only the first space separates, so keys may contain spaces: "int OSC Base Port=7000" gives
    // the type "int", the key "OSC Base Port" and the value "7000".
    const size_t space = text.find(' ');
    if (space == std::string::npos)
        return false;
    const std::string typeName = text.substr(0, space);
    const size_t separator = FindSeparator(text, space + 1);
    if (separator == std::string::npos)
        return false;
    if (!Unescape(text.substr(space + 1, separator - space - 1), line.key) || line.key.empty())
        return false;
    const std::string valueText = text.substr(separator + 1);
    if (typeName == "int") {
        line.value.type = Type::Int;
        return ParseInt(valueText, line.value.number);
    }
    if (typeName == "string") {
        line.value.type = Type::String;
        return Unescape(valueText, line.value.text);
    }
    return false;
}

PreferenceTable PreferenceTable::Parse(const std::string& text)
{
    PreferenceTable table;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string lineText = text.substr(start, end - start);
        // Steps over the newline. When the text ends in one, start reaches the size and no extra
        // empty line is stored, so repeated reading and writing does not make the file grow.
        start = end + 1;
        // A raw CR can only come from an editor that ends lines with CR LF.
        if (!lineText.empty() && lineText.back() == '\r')
            lineText.pop_back();
        Line line;
        if (lineText.empty() || lineText[0] == '#' || !ParseLine(lineText, line)) {
            // A failed ParseLine may already have filled in the key or type, so the line is reset
            // before it takes the raw text.
            line = Line();
            line.raw = lineText;
        } else {
            line.parsed = true;
        }
        table.mLines.push_back(std::move(line));
    }
    return table;
}

std::string PreferenceTable::Serialise() const
{
    std::string text;
    for (const Line& line : mLines) {
        if (!line.parsed) {
            text += line.raw;
        } else if (line.value.type == Type::Int) {
            text += "int " + Escape(line.key) + "=" + std::to_string(line.value.number);
        } else {
            text += "string " + Escape(line.key) + "=" + Escape(line.value.text);
        }
        text += '\n';
    }
    return text;
}

const PreferenceTable::Value* PreferenceTable::Find(const std::string& key) const
{
    // Going backwards, the first hit is the key's last line. The answer points into mLines and
    // does not survive a later Set or the table itself.
    for (auto line = mLines.rbegin(); line != mLines.rend(); ++line)
        if (line->parsed && line->key == key)
            return &line->value;
    return nullptr;
}

void PreferenceTable::Set(const std::string& key, Value value)
{
    // The last line of a key is the one readers see; earlier ones would only mislead.
    size_t last = mLines.size();
    for (size_t i = 0; i < mLines.size(); ++i)
        if (mLines[i].parsed && mLines[i].key == key)
            last = i;
    if (last == mLines.size()) {
        Line line;
        line.parsed = true;
        line.key = key;
        line.value = std::move(value);
        mLines.push_back(std::move(line));
        return;
    }
    // The type is replaced along with the value, so a string key can become an integer one. The
    // line keeps its place in the file.
    mLines[last].value = std::move(value);
    std::vector<Line> kept;
    kept.reserve(mLines.size());
    // Drops the earlier duplicates only: with the key at indexes 1 and 3 of four lines, 0, 2 and 3
    // stay.
    for (size_t i = 0; i < mLines.size(); ++i)
        if (i == last || !mLines[i].parsed || mLines[i].key != key)
            kept.push_back(std::move(mLines[i]));
    mLines = std::move(kept);
}

void PreferenceTable::SetInt(const std::string& key, int number)
{
    Value value;
    value.type = Type::Int;
    value.number = number;
    Set(key, std::move(value));
}

void PreferenceTable::SetString(const std::string& key, const std::string& text)
{
    Value value;
    value.type = Type::String;
    value.text = text;
    Set(key, std::move(value));
}

} // namespace QN
