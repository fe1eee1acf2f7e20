// Placeholder until the writer's first source exists; delete when adding one.
