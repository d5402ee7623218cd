// Replaced as the subsystem's windows arrive.
