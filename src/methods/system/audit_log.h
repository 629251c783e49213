#pragma once

#include "module/module.h"

namespace quorvi::methods::system {

// IncluirAuditoria and GetInsLogPac: the clients' audit trail in logpac.
void register_audit_log(module::Module& m);

}  // namespace quorvi::methods::system
