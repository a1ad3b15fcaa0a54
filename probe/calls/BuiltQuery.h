#pragma once
// The query string the tool itself put into the send page's editor (from a
// sample, the custdata editor or the history), and whether it has gone out
// since. A wide-area query string carries a one-time state and a signature
// made with it: sent again as it stands, the platform refuses it as a
// replay. So the tool signs a query string of its own afresh each time it
// sends it again; one the user wrote or changed by hand is not the tool's
// and goes out as it stands.
#include <optional>
#include <string>

namespace tallygate {
class CSync;
}

namespace tallyprobe {

class BuiltQuery {
public:
    // The tool put query into the editor; used when it went out before (a
    // call loaded from the history).
    void Put(std::string query, bool used);
    // The editor's text went out.
    void Sent(const std::string& text);

    // What goes out in place of the editor's text, signed afresh by the
    // library's query builder with the same custdata, when the text is the
    // tool's own, has gone out before and the working channel signs its
    // calls; none when the text goes out as it stands.
    std::optional<std::string> SignedAgain(tallygate::CSync& sync, const std::string& text) const;

private:
    std::optional<std::string> query_;
    bool used_ = false;
};

}  // namespace tallyprobe
