library(testthat)
library(pcoa)
test_check("pcoa")
