# The engine's layers, bottom first. A folder may include from its own layer and from the layers
# below; folders that share a layer (joined by +) may include each other. The services (resources, audio,
# settings, http, host) each stand on base alone; resources is also the floor of the picture side.
set(QENGINE_LAYERS
  "base"
  "resources"
  "drawing"
  "nodes+actions"
  "input"
  "ui"
  "director"
  "platform")
# Services beside resources: each may include base only.
set(QENGINE_SERVICES audio settings http host)
