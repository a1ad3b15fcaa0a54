/*
 * Keeps the connection book as one JSON document in doc_ and moves it between the settings store
 * and memory. Load and Restore parse stored text; Save and Backup write only text that is proven
 * to parse back. Every search walks the same shape depth first: the records of a list in order
 * and, in each record, "folders" before "enterprises". Nodes flattens that shape into BookNodes,
 * and GetContainerKey and HandBack climb those nodes by parentKey before reading records through
 * FindItem. NewID keeps its stamp and counter in the object between calls.
 */
#include "ConnectBook.h"

#include <array>
#include <cstdio>
#include <map>
#include <optional>

#include <tallygate/Error.h>

#include "Settings.h"
#include "WebApi.h"

namespace tallygate {

namespace {

// Only these two members hold child records; no other member of a record is searched, drawn or
// counted as a parent.
constexpr std::array<const char*, 2> kChildLists{"folders", "enterprises"};
constexpr std::array<const char*, 2> kSecrets{"client_secret", "auth_token"};

Json EmptyBook() { return Json::object({{"clients", Json::array()}}); }

// The book a stored text holds, its "clients" made when missing; null when
// the text is no book (not an object, or "clients" that is no list).
Json BookFromText(std::string_view text) {
    Json doc = ParseJson(text);
    if (!doc.is_object()) return nullptr;
    // A document without "clients" is still a book, so "{}", the store's default, becomes an empty
    // book here.
    if (!doc.contains("clients")) doc["clients"] = Json::array();
    // A "clients" member that is present but not an array makes the whole text refused rather than
    // repaired.
    return doc["clients"].is_array() ? doc : Json();
}

// The book's text for the store. A text that Load would refuse (nested
// deeper than outside JSON may be) is never written: the book would be lost.
std::string StorableText(const Json& doc) {
    std::string text = JsonToText(doc, false, 0);
    // Parsing the text back is the check: whatever BookFromText refuses here, Load would refuse
    // too, so the error is raised before anything reaches the store.
    if (BookFromText(text).is_null()) throw Error("连接簿的层次超过512层，保存后将无法读取，操作被拒绝。");
    return text;
}

std::optional<NodeKind> KindOf(const Json& record) {
    std::string type = MemberText(record, "FType");
    // Only ASCII capitals are folded, so "Folder" and "FOLDER" both give a folder node, while
    // HandBack compares "FType" exactly.
    for (char& c : type) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (type == "developer") return NodeKind::Developer;
    if (type == "folder") return NodeKind::Folder;
    if (type == "enterprise") return NodeKind::Enterprise;
    return std::nullopt;
}

std::string NodeText(NodeKind kind, const Json& record) {
    const std::string name = MemberText(record, "FName");
    switch (kind) {
        // For example, client_id "abc" with FName "Main" gives "abc(Main)"; a folder shows FName
        // alone.
        case NodeKind::Developer: return MemberText(record, "client_id") + "(" + name + ")";
        case NodeKind::Enterprise: return MemberText(record, "eid") + "(" + name + ")";
        case NodeKind::Folder: break;
    }
    return name;
}

// Builds the nodes of one list and everything below it. A key that already
// has a node gets no second one: the first record with it wins, as FindItem
// finds only that one.
class NodeBuilder {
public:
    std::vector<BookNode> Build(const Json& clients) {
        Fill(clients, "");
        return std::move(nodes_);
    }

private:
    void Fill(const Json& list, const std::string& parentKey) {
        if (!list.is_array()) return;
        for (const Json& record : list) {
            if (!record.is_object()) continue;
            const std::string key = MemberText(record, "FID");
            // A record of unknown type or an already seen key gets no node, but its children are
            // still visited with its key as their parent. The children of a duplicate therefore
            // hang under the first record's node, and those of an untyped record go to the top
            // level.
            if (const std::optional<NodeKind> kind = KindOf(record); kind && !levels_.contains(key)) {
                AddNode(*kind, record, key, parentKey);
            }
            for (const char* name : kChildLists) {
                if (record.contains(name)) Fill(record[name], key);
            }
        }
    }

    void AddNode(NodeKind kind, const Json& record, const std::string& key, const std::string& parentKey) {
        const auto parent = levels_.find(parentKey);
        // A developer always sits at the top, even when nested in the JSON; so does any record
        // whose parent got no node, and its parentKey is cleared.
        const bool topLevel = kind == NodeKind::Developer || parentKey.empty() || parent == levels_.end();
        // Levels count from the parent node: a developer is 0, a folder in it is 1, and an
        // enterprise in that folder is 2.
        const int level = topLevel ? 0 : parent->second + 1;
        nodes_.push_back({key, topLevel ? std::string() : parentKey, kind, NodeText(kind, record), level});
        // Recorded as soon as the node is pushed, so a parent's node always comes before its
        // children's nodes; frmConnect::FillNodes looks parents up on that order.
        levels_.emplace(key, level);
    }

    std::vector<BookNode> nodes_;
    std::map<std::string, int> levels_;
};

const BookNode* FindNode(const std::vector<BookNode>& nodes, std::string_view key) {
    for (const BookNode& node : nodes) {
        if (node.key == key) return &node;
    }
    return nullptr;
}

// The node itself or its nearest ancestor shown as that kind.
const BookNode* ClimbTo(const std::vector<BookNode>& nodes, const BookNode* node, NodeKind kind) {
    while (node && node->kind != kind) {
        // Climbs by parentKey, so a node lifted to the top level ends the climb even when its JSON
        // parent is of the wanted kind.
        node = node->parentKey.empty() ? nullptr : FindNode(nodes, node->parentKey);
    }
    return node;
}

template <class JsonValue>
JsonValue* FindIn(JsonValue& list, std::string_view key) {
    if (!list.is_array()) return nullptr;
    for (JsonValue& record : list) {
        if (!record.is_object()) continue;
        // A record is matched before its children, so a parent wins over a child with the same
        // FID.
        if (MemberText(record, "FID") == key) return &record;
        for (const char* name : kChildLists) {
            if (!record.contains(name)) continue;
            if (JsonValue* found = FindIn(record[name], key)) return found;
        }
    }
    return nullptr;
}

// Removes the first record of the list with the key, after searching the
// children of the records before it.
void RemoveFromList(Json& oList, std::string_view sKey) {
    if (!oList.is_array()) return;
    for (std::size_t i = 0; i < oList.size(); ++i) {
        Json& record = oList[i];
        if (MemberText(record, "FID") == sKey) {
            oList.erase(i);
            return;
        }
        if (!record.is_object()) continue;
        for (const char* name : kChildLists) {
            if (record.contains(name)) RemoveFromList(record[name], sKey);
        }
    }
}

void DropSecrets(Json& value) {
    if (value.is_object()) {
        for (const char* secret : kSecrets) value.erase(secret);
    }
    // Arrays are structured too, so secrets inside lists at any depth are dropped.
    if (value.is_structured()) {
        for (Json& child : value) DropSecrets(child);
    }
}

// The counter written with leading zeros, cut to its last four digits.
std::string CounterText(std::int32_t count) {
    char digits[16];
    // %04d gives at least four characters, so the cut below never starts before the text: 7 gives
    // "0007" and 12345 gives "2345".
    std::snprintf(digits, sizeof digits, "%04d", static_cast<int>(count));
    const std::string text(digits);
    return text.substr(text.size() - 4);
}

}  // namespace

bool ConnectBook::Load() {
    // Emptied first, so that when ReadSetting raises, doc_ holds no earlier book for a later Save
    // to write over the store.
    doc_ = EmptyBook();
    const std::string text = ReadSetting(kBookKey, "{}");
    doc_ = BookFromText(text);
    if (!doc_.is_null()) return true;
    doc_ = EmptyBook();
    // An empty stored text is no damage: nothing is kept aside and the result is true.
    if (text.empty()) return true;
    // Copied before false is returned, so a later Save of the empty book cannot lose the original
    // text.
    WriteSetting(kBookDamagedKey, text);
    return false;
}

void ConnectBook::LoadForReading() {
    doc_ = EmptyBook();
    Json doc = BookFromText(ReadSetting(kBookKey, "{}"));
    // Unlike Load, this writes nothing to the store, and doc_ stays the empty book when it raises.
    if (doc.is_null()) throw Error("the connection book (\"" + std::string(kBookKey) + "\") cannot be read");
    doc_ = std::move(doc);
}

// StorableText raises before WriteSetting runs, so a refused book leaves the stored text as it
// was.
void ConnectBook::Save() const { WriteSetting(kBookKey, StorableText(doc_)); }

void ConnectBook::Backup() const { WriteSetting(kBookBackupKey, StorableText(doc_)); }

bool ConnectBook::Restore() {
    Json backup = BookFromText(ReadSetting(kBookBackupKey));
    // A missing or unparsable backup leaves doc_ untouched; either way the store changes only at
    // the next Save.
    if (backup.is_null()) return false;
    doc_ = std::move(backup);
    return true;
}

Json ConnectBook::PublicDoc() const {
    Json doc = doc_;
    DropSecrets(doc);
    return doc;
}

std::vector<BookNode> ConnectBook::Nodes() const { return NodeBuilder().Build(doc_["clients"]); }

Json* ConnectBook::FindItem(std::string_view sKey) { return FindIn(doc_["clients"], sKey); }

const Json* ConnectBook::FindItem(std::string_view sKey) const { return FindIn(doc_["clients"], sKey); }

std::string ConnectBook::GetContainerKey(std::string_view selectedKey) const {
    const std::vector<BookNode> nodes = Nodes();
    const BookNode* selected = FindNode(nodes, selectedKey);
    if (!selected) return {};
    if (selected->kind == NodeKind::Developer) return selected->key;
    // An enterprise in folder F under developer D gives F; an enterprise held directly by a
    // developer has no folder above it and gives empty.
    const BookNode* folder = ClimbTo(nodes, selected, NodeKind::Folder);
    return folder ? folder->key : std::string();
}

Json ConnectBook::HandBack(std::string_view selectedKey) const {
    const std::vector<BookNode> nodes = Nodes();
    const BookNode* selected = FindNode(nodes, selectedKey);
    // A key with no node, such as a record of unknown type, gives null even though FindItem would
    // find its record.
    const Json* record = selected ? FindItem(selectedKey) : nullptr;
    if (!record) return nullptr;
    Json info;
    // This comparison is exact: a record typed "Enterprise" is drawn as an enterprise but hands
    // back no eid or auth_token.
    if (MemberText(*record, "FType") == "enterprise") {
        info = Json::object({{"eid", MemberText(*record, "eid")}, {"auth_token", MemberText(*record, "auth_token")}});
    }
    const BookNode* developerNode = ClimbTo(nodes, selected, NodeKind::Developer);
    if (const Json* developer = developerNode ? FindItem(developerNode->key) : nullptr) {
        // The result stays null only when the node is no enterprise and has no developer node at
        // or above it.
        if (info.is_null()) info = Json::object();
        info["client_id"] = MemberText(*developer, "client_id");
        info["client_secret"] = MemberText(*developer, "client_secret");
    }
    return info;
}

std::string ConnectBook::NewID(std::string_view stamp) {
    std::string id;
    do {
        // A new stamp restarts the counter at 1; the same stamp, including each retry of this
        // loop, advances it.
        if (stamp != LastStamp) {
            LastStamp = stamp;
            StampCount = 1;
        } else {
            ++StampCount;
        }
        id = "K" + LastStamp + CounterText(StampCount);
    } while (FindItem(id));
    return id;
}

void ConnectBook::AddRecord(Json& owner, std::string_view listName, Json record) {
    const std::string name(listName);
    // A missing member becomes an empty list, so the first child of a record needs no prior list.
    if (!owner.contains(name)) owner[name] = Json::array();
    Json& list = owner[name];
    if (!list.is_array()) throw Error("该节点的子项数据无法读取，不能在其中添加。");
    list.push_back(std::move(record));
}

bool ConnectBook::AddTo(std::string_view ownerKey, std::string_view listName, Json record) {
    // Works on a copy: when AddRecord or StorableText raises, doc_ keeps the book it had.
    Json doc = doc_;
    Json* owner = ownerKey.empty() ? &doc : FindIn(doc["clients"], ownerKey);
    if (!owner) return false;
    AddRecord(*owner, listName, std::move(record));
    // Only the check matters here; the text is dropped, and a book too deep to store raises before
    // doc_ changes.
    StorableText(doc);
    doc_ = std::move(doc);
    return true;
}

void ConnectBook::RemoveItem(std::string_view sKey) { RemoveFromList(doc_["clients"], sKey); }

}  // namespace tallygate
