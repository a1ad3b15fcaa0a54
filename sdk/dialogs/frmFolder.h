#pragma once
#include <string>

#include "Card.h"

namespace tallygate {

// The card of a folder of the connection book.
class frmFolder : public Card {
public:
    frmFolder();

    const std::string& FName() const { return Property(0); }
    void FName(std::string value) { Property(0, std::move(value)); }
};

}  // namespace tallygate
