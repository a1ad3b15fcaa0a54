#include <tallygate/CRJFields.h>

#include <tallygate/Error.h>

#include "OneBasedList.h"
#include "Serialise.h"
#include "ThreadContext.h"
#include "WebApi.h"

namespace tallygate {

namespace {

constexpr const char* kOwner = "CRJFields";

// A name ending in "[]" or "{}" marks a value that is JSON text to embed; a
// one-character name is too short to carry the mark.
bool CarriesJson(std::string_view name) {
    return name.size() >= 2 && (name.ends_with("[]") || name.ends_with("{}"));
}

// An empty value (kept because NoValNoField is off) embeds as no object.
// Anything else must be an array or object: storing no object for text that
// is not JSON would silently lose what the caller meant to send.
Json EmbeddedJson(const CRJField& field, const std::string& text) {
    if (text.empty()) return Json();
    Json value = ParseJson(text);
    if (value.is_null()) {
        throw Error("custdata field \"" + field.Name + "\" must hold a JSON array or object, not: " + text);
    }
    return value;
}

// Keyed assignment: a name seen before keeps its place and takes the later value.
void StoreField(Json& record, const CRJField& field) {
    std::string text = field.Value.ToText();
    if (text.empty() && custdata::NoValNoField()) return;
    if (CarriesJson(field.Name)) {
        record[field.Name.substr(0, field.Name.size() - 2)] = EmbeddedJson(field, text);
    } else {
        record[field.Name] = std::move(text);
    }
}

}  // namespace

CRJFields::CRJFields() { EnsureStarted(); }

std::int16_t CRJFields::Count() const { return custdata::CountOf(fields_); }

std::shared_ptr<CRJField> CRJFields::Add(std::string_view vName, Variant vValue) {
    auto field = std::make_shared<CRJField>();
    field->Name = vName;
    field->Value = std::move(vValue);
    custdata::Append(fields_, field, kOwner);
    return field;
}

void CRJFields::AddObj(std::shared_ptr<CRJField> vObj) { custdata::Append(fields_, std::move(vObj), kOwner); }

std::shared_ptr<CRJField> CRJFields::Item(int Index) const { return custdata::ItemAt(fields_, Index); }

void CRJFields::Remove(int Index) { custdata::RemoveAt(fields_, Index); }

void CRJFields::Clear() { custdata::ClearFromLast(fields_); }

std::int16_t CRJFields::Find(std::string_view vName) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i]->Name == vName) return static_cast<std::int16_t>(i + 1);
    }
    return -1;
}

void CRJFields::CopyItem(CRJField& vTo, const CRJField& vFrom) const {
    vTo.Name = vFrom.Name;
    vTo.Value = vFrom.Value;
}

Json CRJFields::toJson() const {
    Json record = Json::object();
    for (const auto& field : *this) StoreField(record, *field);
    return record;
}

}  // namespace tallygate
