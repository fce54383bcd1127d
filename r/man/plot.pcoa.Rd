\name{plot.pcoa}
\alias{plot.pcoa}
\title{The ordination and the share of each axis}
\description{
Two panels: the objects on two axes at equal scale, each axis titled by its
share of the variation; and the share of each axis with the cumulative
share and the broken-stick expectation.
}
\usage{
\method{plot}{pcoa}(x, choices = c(1L, 2L), col = NULL, pch = 19, groups = NULL,
     labels = FALSE, cex = 1, ...)
}
\arguments{
  \item{x}{a result of \code{pcoa()}.}
  \item{choices}{the two axes drawn.}
  \item{col, pch}{colours and symbols: one per object, or with
    \code{groups} one per group.}
  \item{groups}{a factor (or what \code{as.factor} takes) of one group per
    object: the points coloured by group, with a legend.}
  \item{labels}{\code{TRUE} writes each object's label beside its point.}
  \item{cex}{the size of the points.}
  \item{...}{passed to the first panel's \code{plot}.}
}
\value{The drawn coordinates, invisibly.}
\examples{
x <- matrix(c(1, 0, 4, 2, 2, 0, 0, 5, 1, 3, 3, 3), 4, byrow = TRUE)
plot(pcoa(pcoa_distances(x), correction = "cailliez"), groups = c("a", "a", "b", "b"))
}
