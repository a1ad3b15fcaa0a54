#pragma once
#include <string>

#include "Card.h"

namespace tallygate {

// The card of a developer account of the connection book: its name, application ID and secret.
class frmDeveloper : public Card {
public:
    frmDeveloper();

    const std::string& FName() const { return Property(0); }
    void FName(std::string value) { Property(0, std::move(value)); }
    const std::string& client_id() const { return Property(1); }
    void client_id(std::string value) { Property(1, std::move(value)); }
    const std::string& client_secret() const { return Property(2); }
    void client_secret(std::string value) { Property(2, std::move(value)); }
};

}  // namespace tallygate
