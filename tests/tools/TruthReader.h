// Reads the sample company's truth file: one flat JSON object per line whose
// values are integers, texts, or arrays of integers or texts. Enough JSON for
// that file and no more; anything else is refused.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace truth {

// One parsed JSON value. An array sets is_array and fills items; a text sets is_text and text; a
// number leaves both flags false and fills number. Items are never arrays themselves, because Any
// refuses nesting.
struct Value {
    bool is_text = false;
    int64_t number = 0;
    std::string text;
    std::vector<Value> items; // an array's items
    bool is_array = false;
};

using Record = std::map<std::string, Value>;

// Recursive-descent parser over one line. It keeps a reference to the line and a cursor i_, so the
// line must outlive the parser. No whitespace is skipped anywhere, so only compact JSON is
// accepted.
class Parser {
public:
    explicit Parser(const std::string &line) : s_(line) {}

    // Accepts exactly one object that fills the whole line. An empty object is fine. A repeated
    // key keeps its last value, because assignment through operator[] replaces the earlier one. A
    // line with a trailing carriage return fails the final AtEnd check.
    bool Object(Record *record)
    {
        if (!Eat('{'))
            return false;
        if (Eat('}'))
            return AtEnd();
        do {
            std::string key;
            Value value;
            if (!Text(&key) || !Eat(':') || !Any(&value, true))
                return false;
            (*record)[key] = std::move(value);
        } while (Eat(','));
        return Eat('}') && AtEnd();
    }

private:
    // True only when every character has been consumed; Object uses it to refuse trailing text.
    bool AtEnd() const { return i_ == s_.size(); }
    // Consumes c only when it is the next character; otherwise the cursor does not move.
    bool Eat(char c)
    {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // A text starts with a quote, an array with a bracket, and anything else is read as a number.
    // Items are parsed with array_allowed false, so "[[1]]" reaches Number at the inner bracket
    // and is refused.
    bool Any(Value *value, bool array_allowed)
    {
        if (i_ >= s_.size())
            return false;
        if (s_[i_] == '"') {
            value->is_text = true;
            return Text(&value->text);
        }
        if (s_[i_] == '[' && array_allowed) {
            ++i_;
            value->is_array = true;
            if (Eat(']'))
                return true;
            do {
                Value item;
                if (!Any(&item, false))
                    return false;
                value->items.push_back(std::move(item));
            } while (Eat(','));
            return Eat(']');
        }
        return Number(&value->number);
    }
    // Reads an optional minus sign and at most 18 digits, so the value cannot overflow int64_t. A
    // 19th digit is left unread and then fails the caller's next Eat, so the whole record is
    // refused. A lone "-" reads no digits and fails.
    bool Number(int64_t *number)
    {
        bool negative = Eat('-');
        size_t start = i_;
        int64_t n = 0;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9' && i_ - start < 18)
            n = n * 10 + (s_[i_++] - '0');
        *number = negative ? -n : n;
        return i_ > start;
    }
    bool Text(std::string *text)
    {
        if (!Eat('"'))
            return false;
        while (i_ < s_.size() && s_[i_] != '"') {
            char c = s_[i_++];
            if (c != '\\') {
                *text += c;
                continue;
            }
            if (i_ >= s_.size())
                return false;
            char e = s_[i_++];
            if (e == '"' || e == '\\' || e == '/') {
                *text += e;
            } else if (e == 'u' && i_ + 4 <= s_.size()) {
                int code = std::stoi(s_.substr(i_, 4), nullptr, 16);
                i_ += 4;
                if (code > 0xff)
                    return false;
                *text += static_cast<char>(code);
            } else {
                return false;
            }
        }
        return Eat('"');
    }

    // A reference, not a copy: the parser is valid only while the caller's line lives.
    const std::string &s_;
    size_t i_ = 0;
};

// Every record of the file; false with the bad line's number in *bad_line.
inline bool ReadFile(const std::string &file, std::vector<Record> *records, int *bad_line)
{
    // A file that cannot be opened returns false without touching *bad_line. After a bad line, the
    // records read before it stay in *records.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        Record record;
        // Each line gets a new Parser, and an empty line fails at the opening brace, so blank
        // lines are refused too.
        if (!Parser(line).Object(&record)) {
            *bad_line = number;
            return false;
        }
        records->push_back(std::move(record));
    }
    return true;
}

// A missing key gives INT64_MIN, which matches no real value, so a comparison against it fails
// visibly. A text or array value gives its unused number, which is 0.
inline int64_t Int(const Record &r, const std::string &key)
{
    auto it = r.find(key);
    return it == r.end() ? INT64_MIN : it->second.number;
}

// A missing key gives "<missing>", so a comparison fails with a readable value. A number or array
// value gives an empty text.
inline std::string Str(const Record &r, const std::string &key)
{
    auto it = r.find(key);
    return it == r.end() ? std::string("<missing>") : it->second.text;
}

// A missing key or a non-array value gives an empty vector, because only items are copied.
inline std::vector<int64_t> Ints(const Record &r, const std::string &key)
{
    std::vector<int64_t> out;
    auto it = r.find(key);
    if (it != r.end())
        for (const Value &v : it->second.items)
            out.push_back(v.number);
    return out;
}

inline std::vector<std::string> Strs(const Record &r, const std::string &key)
{
    std::vector<std::string> out;
    auto it = r.find(key);
    if (it != r.end())
        for (const Value &v : it->second.items)
            out.push_back(v.text);
    return out;
}

} // namespace truth
