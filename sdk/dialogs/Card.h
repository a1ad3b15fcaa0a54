#pragma once
// What the three cards of the connection manager share: a small modal
// window with one labelled text box per property, 确定 and 取消. A card only
// carries values; it neither checks nor stores them.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace tallygate {

struct CardRow {
    const char* label;
    const char* box;       // the text box's object name
    const char* property;  // also the member of the book's record it edits
    bool secret;           // shown as one "*" a character
};

class Card {
public:
    // True after the last showing ended with 确定.
    bool Submit() const { return submit_; }
    // Empties every property; Submit stays as it is.
    void Clear();
    // Builds the window, fills it from the properties and shows it modally
    // over the owner. 确定 copies the boxes back in row order; 取消, Esc and
    // the close box leave the properties as they were.
    void Show(QWidget* owner);

    // The properties by row, for callers that go through all of them.
    const std::vector<CardRow>& Rows() const { return rows_; }
    const std::string& Property(std::size_t row) const { return properties_[row]; }
    void Property(std::size_t row, std::string value) { properties_[row] = std::move(value); }

protected:
    Card(const char* name, const char* caption, std::vector<CardRow> rows);

private:
    const char* name_;
    const char* caption_;
    std::vector<CardRow> rows_;
    std::vector<std::string> properties_;
    bool submit_ = false;
};

// The calling thread's card of that kind: its properties last as long as
// the thread, its window only as long as one showing.
template <class CardType>
CardType& ThreadCard() {
    thread_local CardType card;
    return card;
}

}  // namespace tallygate
