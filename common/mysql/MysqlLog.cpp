/*
 * Defines the logging category that the header declares for its users.
 */
#include "MysqlLog.h"

namespace veldry::mysql {

Q_LOGGING_CATEGORY(lcMysql, "veldry.mysql")

} // namespace veldry::mysql
