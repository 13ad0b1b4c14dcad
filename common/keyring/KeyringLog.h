#pragma once

// The logging categories of this library (one header, defined in KeyringLog.cpp).

#include <QLoggingCategory>

namespace veldry::keyring {

Q_DECLARE_LOGGING_CATEGORY(lcKeyring) // "veldry.keyring"

} // namespace veldry::keyring
