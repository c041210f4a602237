// placeholder: filled in by the scene-runner work
