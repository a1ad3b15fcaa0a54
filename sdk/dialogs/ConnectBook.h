#pragma once
// The book of saved wide-area connections: developer accounts, and under them
// folders and enterprises, kept as one JSON document in the settings store.
// The connection manager edits it in a tree; the command line lists it. No
// window code here, so both can use it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tallygate/Json.h>

namespace tallygate {

inline constexpr std::string_view kBookKey = "WANConnect";
inline constexpr std::string_view kBookBackupKey = "WANConnect_backup";
inline constexpr std::string_view kBookDamagedKey = "WANConnect_damaged";

// What a record is shown as: its "FType" in lower case. Records of any other
// type get no node.
enum class NodeKind { Developer, Folder, Enterprise };

// One node of the tree, in the order the tree shows them (depth first: a
// record, its folders, then its enterprises). A folder or enterprise whose
// parent has no node (a hand-edited book) is shown at the top level.
struct BookNode {
    std::string key;        // the record's "FID"
    std::string parentKey;  // empty at the top level
    NodeKind kind;
    std::string text;       // client_id(FName), FName or eid(FName)
    int level = 0;          // 0 at the top level
};

class ConnectBook {
public:
    // Reads the book from the store. A stored text that is not a book is
    // never thrown away: it is copied unchanged to "WANConnect_damaged" and
    // the book starts empty; the result is then false. When the store cannot
    // be read the error is raised and the book is left empty, never holding
    // an earlier document that could later be written over the stored one.
    bool Load();
    // Reads the book without touching the store, for readers that only list
    // it; a stored text that is not a book is an error.
    void LoadForReading();
    // Both refuse (raise) a book nested deeper than Load could read back.
    void Save() const;
    void Backup() const;
    // Makes the backup the book. Without a usable backup the book stays as
    // it is and the result is false.
    bool Restore();

    // The book as the window edits it; always an object with a "clients" array.
    Json& ConnectDoc() { return doc_; }
    const Json& ConnectDoc() const { return doc_; }
    // The book without secrets: every "client_secret" and "auth_token" left out.
    Json PublicDoc() const;

    std::vector<BookNode> Nodes() const;

    // The first record with that "FID", depth first; null when none has it.
    Json* FindItem(std::string_view sKey);
    const Json* FindItem(std::string_view sKey) const;

    // Where a new folder or enterprise goes when the node with that key is
    // selected: a developer or folder itself, an enterprise's nearest folder
    // above it; empty for none.
    std::string GetContainerKey(std::string_view selectedKey) const;

    // The values a double-click on the node hands back: an enterprise's "eid"
    // and "auth_token", then "client_id" and "client_secret" of the first
    // developer at or above it; null when there are none.
    Json HandBack(std::string_view selectedKey) const;

    // "K", the stamp ("yyyyMMddhhmmss", local time) and a four-digit counter
    // within the stamp. An ID already in the book is never given out again,
    // even when the clock has stepped back.
    std::string NewID(std::string_view stamp);

    // Appends the record to the owner's list of that name ("clients" of the
    // book, "folders" or "enterprises" of a record), creating the list at its
    // first child. Raises when the member is there but is no list.
    static void AddRecord(Json& owner, std::string_view listName, Json record);

    // AddRecord into the record with that key, or into the book itself for
    // an empty key; false when no record has the key. Raises, leaving the
    // book as it was, when the book would then nest too deep to be saved.
    bool AddTo(std::string_view ownerKey, std::string_view listName, Json record);

    // Removes the record with that key and everything below it.
    void RemoveItem(std::string_view sKey);

private:
    Json doc_ = Json::object({{"clients", Json::array()}});
    std::string LastStamp;
    std::int32_t StampCount = 0;
};

}  // namespace tallygate
