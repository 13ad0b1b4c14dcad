#pragma once

namespace veldry::manager::transfer {

// Registers the CSV import window ("CSVImportController"), which the main window's "Import..."
// opens when no import application is installed.
void registerTools();

} // namespace veldry::manager::transfer
