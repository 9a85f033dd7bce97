// Placeholder until the start-up and drop-file issue lands.
