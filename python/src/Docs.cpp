/*
 * Docs.cpp looks up the docstring for a bound name in the kStubDocs table, which the type stubs
 * document, and throws when the table has no entry.
 */
#include <algorithm>
#include <stdexcept>
#include <string>

#include "Bindings.h"
#include "StubDocs.h"

namespace tallygate::python {

const char* Doc(std::string_view name) {
    const auto found =
        std::find_if(std::begin(kStubDocs), std::end(kStubDocs), [name](const StubDoc& doc) { return doc.name == name; });
    // An unknown name is a std::logic_error, not an empty docstring.
    if (found == std::end(kStubDocs)) throw std::logic_error("the type stubs document no " + std::string(name));
    return found->text;
}

}  // namespace tallygate::python
