#pragma once
// JSON text read in one pass, checked as ParseJson promises (the grammar,
// UTF-8 and escapes, numbers within the range of a double, at most
// kMaxJsonDepth levels), either into a document or into nothing at all.
//
// The platform's answer is an envelope: a small object whose one large member
// is a string holding the payload's JSON text. Parsing it into a document
// copies that string character by character only to throw the document
// away; read without a document, the text is only checked, and the reader
// keeps where the members it will be asked for have their values.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tallygate/Json.h>

namespace tallygate {

class JsonReader {
public:
    // A reader of the text when ParseJson would accept it (an object or an
    // array: the same grammar, UTF-8 and escape rules, numbers within the
    // range of a double, at most kMaxJsonDepth levels); nothing otherwise.
    // The reader points into the text, which must outlive it.
    static std::optional<JsonReader> Read(std::string_view text);

    // The document of an object or array text that Read accepts; null for
    // any other text. This is how ParseJson reads.
    static Json Parse(std::string_view text);

    bool IsObject() const { return root_.front() == '{'; }
    // The text of the whole outer value.
    std::string_view Root() const { return root_; }

    // The value text of the member called name of an object that is the
    // outer value or a member of it (object is that object's text, or at
    // least starts where it does). When a name repeats, the last one, as a
    // parsed document keeps it.
    std::optional<std::string_view> Member(std::string_view object, std::string_view name) const;

private:
    struct Entry {
        const char* object;
        std::string_view name;  // as written, escapes and all
        std::string_view value;
    };
    std::string_view root_;
    std::vector<Entry> members_;

    friend class JsonScan;
};

// A value text from a reader as a document holds it.
Json ValueAt(std::string_view value);

// ValueText of that value. A string is unescaped straight from the text,
// without building anything else.
std::string TextAt(std::string_view value);

}  // namespace tallygate
