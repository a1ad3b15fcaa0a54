#pragma once
#include <tallygate/Export.h>
#include <string>
#include <vector>

#include <tallygate/Variant.h>

namespace tallygate {

// A tabular source of records that CRJRecordSet::LoadRs reads: positioned on
// one record at a time, whose fields come in column order. (Eof stands for
// the usual EOF member, a name the C library reserves as a macro.)
class TALLYGATE_API RecordSource {
public:
    struct Field {
        std::string Name;
        Variant Value;
    };

    virtual ~RecordSource() = default;

    virtual void MoveFirst() = 0;
    virtual bool Eof() const = 0;
    virtual std::vector<Field> fields() const = 0;
    virtual void MoveNext() = 0;
};

}  // namespace tallygate
