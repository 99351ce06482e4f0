/*
 * Forwards transport events to an optional shared observer.
 */
#include "fenro_core/observability.h"

namespace fenro::observability {

void observe(const SharedObserver& observer, FenroEvent event) {
  // Null pointer and empty function both skip; calling an empty std::function throws.
  if (observer && *observer) (*observer)(event);
}

}  // namespace fenro::observability
