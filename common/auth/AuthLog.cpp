/*
 * Holds the definition behind the header's declaration of lcAuth.
 */
#include "AuthLog.h"

namespace veldry::auth {

Q_LOGGING_CATEGORY(lcAuth, "veldry.auth")

} // namespace veldry::auth
