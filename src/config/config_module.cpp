// Server, window and feature configuration, theme and defaults.
namespace qm::config {}
