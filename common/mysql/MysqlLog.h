#pragma once

// The logging categories of this library (one header, defined in MysqlLog.cpp).

#include <QLoggingCategory>

namespace veldry::mysql {

Q_DECLARE_LOGGING_CATEGORY(lcMysql) // "veldry.mysql"

} // namespace veldry::mysql
