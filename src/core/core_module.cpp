// Start-up services, settings, paths and caches, the per-user database, the HTTP client.
namespace qm::core {}
