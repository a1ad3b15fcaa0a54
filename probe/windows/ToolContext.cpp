#include "ToolContext.h"

namespace tallyprobe {

ToolContext::ToolContext(QString programFolder) : programFolder_(std::move(programFolder)) {}

tallygate::CSync& ToolContext::gSync() {
    if (!sync_) sync_ = std::make_unique<tallygate::CSync>();
    return *sync_;
}

tallygate::CComm& ToolContext::gComm() {
    if (!comm_) comm_ = std::make_unique<tallygate::CComm>();
    return *comm_;
}

}  // namespace tallyprobe
