/*
 * Defines the logging category that the credential store's messages go to.
 */
#include "KeyringLog.h"

namespace veldry::keyring {

Q_LOGGING_CATEGORY(lcKeyring, "veldry.keyring")

} // namespace veldry::keyring
