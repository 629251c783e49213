#pragma once

#include "module/module.h"

namespace quorvi::methods::access {

// The users and their rights (GetInsDelUsuario), and the theme a user picks (SetThema).
void register_users(module::Module& m);

}  // namespace quorvi::methods::access
