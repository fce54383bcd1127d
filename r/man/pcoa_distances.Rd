\name{pcoa_distances}
\alias{pcoa_distances}
\title{Distances between the objects of a raw table}
\description{
Distances between the rows (objects) of a table of objects by variables,
after an optional transformation of every value, as \code{pcoa-batch
--raw} computes them.
}
\usage{
pcoa_distances(x, coefficient = "bray", transform = "none", threads = NULL)
}
\arguments{
  \item{x}{n x p values (n >= 2 objects, p >= 1 variables): a numeric
    matrix or a data frame of numeric columns, its row names labelling the
    objects.  Bray-Curtis, its square root, chi-square and Hellinger need
    values of at least 0 after the transformation.}
  \item{coefficient}{\code{"bray"} (Bray-Curtis), \code{"sqrt-bray"} (its
    square root), \code{"chisq"} (chi-square), \code{"hellinger"} or
    \code{"euclidean"}.}
  \item{transform}{\code{"none"}, or applied to each value first:
    \code{"sqrt"}, \code{"root4"} (\eqn{y^{0.25}}), \code{"ln"},
    \code{"ln1"} (\eqn{\ln(1 + y)}), \code{"log10"} or \code{"log10-1"}
    (\eqn{\log_{10}(1 + y)}).}
  \item{threads}{how many threads the pairs are divided among (default: one
    per core); the same bits for every number.}
}
\value{A \code{dist} of the n objects, labelled by the table's row names.}
\seealso{\code{\link{pcoa}}}
\examples{
x <- matrix(c(1, 0, 4, 2, 2, 0, 0, 5, 1), 3, byrow = TRUE,
            dimnames = list(c("s1", "s2", "s3"), NULL))
round(pcoa_distances(x, "bray", transform = "sqrt"), 4)
}
