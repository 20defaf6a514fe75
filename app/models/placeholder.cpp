// replaced by the annotation model
