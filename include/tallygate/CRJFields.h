#pragma once
#include <tallygate/Export.h>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tallygate/CRJField.h>
#include <tallygate/Json.h>

namespace tallygate {

// One record of a custdata record set: an ordered list of fields without
// keys (names may repeat). Positions count from 1; the list holds at most
// 32,767 fields. Fields are shared with callers, not copied.
class TALLYGATE_API CRJFields {
public:
    using List = std::vector<std::shared_ptr<CRJField>>;

    CRJFields();

    std::int16_t Count() const;
    // Appends a new field and returns the stored object itself.
    std::shared_ptr<CRJField> Add(std::string_view vName = {}, Variant vValue = {});
    // Appends the caller's field object itself (not a copy).
    void AddObj(std::shared_ptr<CRJField> vObj);
    // The field at a 1-based position, or no object when out of range.
    std::shared_ptr<CRJField> Item(int Index) const;
    // Removes the field at a 1-based position; out of range does nothing.
    void Remove(int Index);
    void Clear();
    // First position whose name equals vName exactly, or -1.
    std::int16_t Find(std::string_view vName) const;
    void CopyItem(CRJField& vTo, const CRJField& vFrom) const;

    // Range-for over the fields in list order.
    const List& NewEnum() const { return fields_; }
    List::const_iterator begin() const { return fields_.begin(); }
    List::const_iterator end() const { return fields_.end(); }

    // The record as a JSON object; see the header of CRJ for the rules.
    Json toJson() const;

private:
    List fields_;
};

}  // namespace tallygate
