#pragma once
#include <string>

#include "Card.h"

namespace tallygate {

// The card of an enterprise of the connection book: its name, ID and access token.
class frmEnterprise : public Card {
public:
    frmEnterprise();

    const std::string& FName() const { return Property(0); }
    void FName(std::string value) { Property(0, std::move(value)); }
    const std::string& eid() const { return Property(1); }
    void eid(std::string value) { Property(1, std::move(value)); }
    const std::string& auth_token() const { return Property(2); }
    void auth_token(std::string value) { Property(2, std::move(value)); }
};

}  // namespace tallygate
