-- Found through the engine's loader in the data storage.
return { text = "from the data storage" }
