#pragma once

#include "module.h"

namespace quorvi::module {

// IncluirAuditoria and GetInsLogPac: the clients' audit trail in logpac.
void register_audit_log(Module& m);

}  // namespace quorvi::module
