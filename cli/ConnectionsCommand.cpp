// connections: the book of saved wide-area connections, read without a
// display. Secrets never leave the store.
#include <string>
#include <vector>

#include "Commands.h"
#include "ConnectBook.h"
#include "Output.h"
#include "WebApi.h"

namespace tallygate::cli {

namespace {

const char* KindName(NodeKind kind) {
    switch (kind) {
        case NodeKind::Developer: return "developer";
        case NodeKind::Folder: return "folder";
        case NodeKind::Enterprise: return "enterprise";
    }
    return "";
}

// One row a node, indented as the connection manager's tree shows it.
std::string BookTable(const std::vector<BookNode>& nodes) {
    std::vector<std::vector<std::string>> rows;
    for (const BookNode& node : nodes) {
        rows.push_back({KindName(node.kind), std::string(2 * static_cast<std::size_t>(node.level), ' ') + node.text});
    }
    return FormatTable({"Type", "Connection"}, rows);
}

}  // namespace

void RunConnections(const Invocation& invocation) {
    ConnectBook book;
    book.LoadForReading();
    if (invocation.options.json) {
        invocation.out << JsonToText(book.PublicDoc(), true) << '\n';
        return;
    }
    const std::vector<BookNode> nodes = book.Nodes();
    invocation.out << (nodes.empty() ? std::string("(no connections)\n") : BookTable(nodes));
}

}  // namespace tallygate::cli
