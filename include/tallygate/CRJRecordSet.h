#pragma once
#include <tallygate/Export.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tallygate/CRJFields.h>
#include <tallygate/Json.h>
#include <tallygate/RecordSource.h>

namespace tallygate {

// The rows of a custdata body. Positions count from 1; at most 32,767 rows.
// Rows are shared with callers, not copied.
class TALLYGATE_API CRJRecordSet {
public:
    using List = std::vector<std::shared_ptr<CRJFields>>;

    CRJRecordSet();

    std::int16_t Count() const;
    // Appends a new, empty row and returns it. A row passed in vFields is not
    // appended (AddObj does that).
    std::shared_ptr<CRJFields> Add(const std::shared_ptr<CRJFields>& vFields = nullptr);
    void AddObj(std::shared_ptr<CRJFields> vObj);
    std::shared_ptr<CRJFields> Item(int Index) const;
    void Remove(int Index);
    void Clear();

    const List& NewEnum() const { return rows_; }
    List::const_iterator begin() const { return rows_.begin(); }
    List::const_iterator end() const { return rows_.end(); }

    // Appends one row per record of the source, values as text. An error of
    // the source ends the load; the rows appended before it stay.
    void LoadRs(RecordSource& rs);
    // Appends up to maxRows records from the source's current record on and
    // returns how many were appended: one batch of a longer source. After a
    // full batch the source stays on the last record appended (the caller
    // moves on when it wants the next batch); otherwise it is at EOF.
    std::int32_t LoadRsFrom(RecordSource& rs, std::int32_t maxRows);

    Json toJson() const;
    std::string toString() const;

private:
    List rows_;
};

}  // namespace tallygate
