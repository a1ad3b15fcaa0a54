#include <tallygate/CRJRecordSet.h>

#include <limits>

#include "OneBasedList.h"
#include "Serialise.h"
#include "ThreadContext.h"
#include "WebApi.h"

namespace tallygate {

namespace {

constexpr const char* kOwner = "CRJRecordSet";

// Loaded values are always stored as text; an empty one makes no field
// while NoValNoField is on.
void AppendFields(CRJFields& row, const std::vector<RecordSource::Field>& fields) {
    for (const auto& field : fields) {
        std::string text = field.Value.ToText();
        if (!text.empty() || !custdata::NoValNoField()) row.Add(field.Name, std::move(text));
    }
}

}  // namespace

CRJRecordSet::CRJRecordSet() { EnsureStarted(); }

std::int16_t CRJRecordSet::Count() const { return custdata::CountOf(rows_); }

// A row passed in is deliberately left out: AddObj is the member that appends
// a given row, and Add always appends a fresh one.
std::shared_ptr<CRJFields> CRJRecordSet::Add(const std::shared_ptr<CRJFields>& /*vFields*/) {
    auto row = std::make_shared<CRJFields>();
    custdata::Append(rows_, row, kOwner);
    return row;
}

void CRJRecordSet::AddObj(std::shared_ptr<CRJFields> vObj) { custdata::Append(rows_, std::move(vObj), kOwner); }

std::shared_ptr<CRJFields> CRJRecordSet::Item(int Index) const { return custdata::ItemAt(rows_, Index); }

void CRJRecordSet::Remove(int Index) { custdata::RemoveAt(rows_, Index); }

void CRJRecordSet::Clear() { custdata::ClearFromLast(rows_); }

// An empty source is at EOF right after MoveFirst and is never read. The row
// is appended before its fields are read, so when the source fails the rows
// loaded so far stay, the last one possibly incomplete.
void CRJRecordSet::LoadRs(RecordSource& rs) {
    rs.MoveFirst();
    LoadRsFrom(rs, std::numeric_limits<std::int32_t>::max());
}

// The source does not move past a full batch: reading the record after it
// may fail, and that failure belongs to the next batch, not this one.
std::int32_t CRJRecordSet::LoadRsFrom(RecordSource& rs, std::int32_t maxRows) {
    std::int32_t loaded = 0;
    while (loaded < maxRows && !rs.Eof()) {
        const auto row = Add();
        AppendFields(*row, rs.fields());
        if (++loaded < maxRows) rs.MoveNext();
    }
    return loaded;
}

// With ForGetEg on only the first two rows are looked at, counted as rows
// visited: a dropped empty row still uses up one of the two.
Json CRJRecordSet::toJson() const {
    Json rows = Json::array();
    int visited = 0;
    for (const auto& row : *this) {
        Json record = row->toJson();
        if (!record.empty() || !custdata::NoValNoField()) rows.push_back(std::move(record));
        if (custdata::ForGetEg() && ++visited == 2) break;
    }
    return rows;
}

// Indented for people, only two rows are looked at: their document is small.
std::string CRJRecordSet::toString() const {
    if (custdata::ForGetEg()) return JsonToText(toJson(), true, 0);
    std::string text;
    custdata::AppendRowsText(*this, text);
    return text;
}

}  // namespace tallygate
