# What a user does next with a result: print it, summarise it, draw it, take
# its scores, hand it to vegan.

# The share of an axis as a title shows it.
percent <- function(p) sprintf("%.1f%%", 100 * p)

# The count of negative eigenvalues, or on the iterative road, which does not
# count them, whether the first pass had any and its smallest eigenvalue.
negatives <- function(count, x, digits) {
  if (!is.na(count)) return(count)
  paste0(if (x$negative_before_correction) "some" else "none", " (the smallest ",
         format(x$smallest_before_correction, digits = digits), ")")
}

print.pcoa <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  n <- nrow(x$points)
  cat("Principal coordinate analysis of", n, "objects\n")
  if (identical(x$solver, "iterative")) {
    cat("Solver: iterative, the ", length(x$eigenvalues), " leading eigenvalues (", x$products,
        " matrix-vector products); shares over the trace\n", sep = "")
  }
  if (x$corrected) {
    cat("Correction: ", x$correction, " with constant ", format(x$constant, digits = digits),
        if (x$correction == "lingoes") " (c1)" else " (c2)", "\n", sep = "")
    cat("Negative eigenvalues before it: ", negatives(x$first_pass$negative_count, x, digits),
        "\n", sep = "")
  } else {
    cat("Correction: none", if (x$correction != "none") {
      paste0("(", x$correction, " asked; no negative eigenvalue to correct)")
    }, "\n", sep = "")
    cat("Negative eigenvalues: ", negatives(x$negative_count, x, digits), "\n", sep = "")
  }
  if (x$complex_warning) {
    cat("Warning: the largest eigenvalue of the Special matrix is complex (imaginary part ",
        format(x$imaginary, digits = digits), ")\n", sep = "")
  }
  shown <- min(ncol(x$points), 8L)
  cat("Axes with coordinates: ", x$axes, "\n\n", sep = "")
  if (shown > 0L) {
    table <- rbind(Eigenvalue = x$eigenvalues[seq_len(shown)],
                   Proportion = x$proportion_explained[seq_len(shown)],
                   Cumulative = x$cumulative_proportion[seq_len(shown)])
    colnames(table) <- axis_names(shown)
    print(table, digits = digits)
  }
  invisible(x)
}

summary.pcoa <- function(object, ...) {
  k <- object$axes
  axes <- data.frame(
    eigenvalue = object$eigenvalues[seq_len(k)],
    proportion = object$proportion_explained[seq_len(k)],
    cumulative = object$cumulative_proportion[seq_len(k)],
    broken_stick = object$broken_stick[seq_len(k)],
    row.names = axis_names(k))
  structure(class = "summary.pcoa", list(
    objects = nrow(object$points), correction = object$correction,
    corrected = object$corrected, constant = object$constant,
    first_negative = if (object$corrected) object$first_pass$negative_count,
    negative = object$negative_count, trace = object$trace,
    eigenvalue_sum = object$eigenvalue_sum, complex_warning = object$complex_warning,
    imaginary = object$imaginary, axes = axes))
}

print.summary.pcoa <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Principal coordinate analysis of", x$objects, "objects\n")
  cat("Correction:", if (x$corrected) x$correction else "none")
  if (x$corrected) {
    cat(", constant ", format(x$constant, digits = digits), "; negative eigenvalues before it: ",
        x$first_negative, sep = "")
  }
  cat("\nTrace:", format(x$trace, digits = digits), " sum of eigenvalues:",
      format(x$eigenvalue_sum, digits = digits), " negative eigenvalues:", x$negative, "\n")
  if (x$complex_warning) {
    cat("Warning: the largest eigenvalue of the Special matrix is complex (imaginary part ",
        format(x$imaginary, digits = digits), ")\n", sep = "")
  }
  cat("\n")
  print(x$axes, digits = digits)
  invisible(x)
}

scores.pcoa <- function(x, choices = NA, display = "sites", ...) {
  if (!all(display %in% c("sites", "wa", "lc"))) {
    fail("a principal coordinate analysis has scores of sites (objects) only")
  }
  if (anyNA(choices)) return(x$points)
  choices <- choices[choices <= ncol(x$points)]
  x$points[, choices, drop = FALSE]
}

as.wcmdscale.default <- function(x, ...) {
  fail("as.wcmdscale() takes the result of pcoa(), not a ", class(x)[1L])
}

# The result as vegan's wcmdscale() returns it for the same analysis: the
# same points (columns Dim1 ...), eigenvalues, constant and measures of fit.
as.wcmdscale.pcoa <- function(x, ...) {
  points <- x$points
  if (ncol(points) > 0L) colnames(points) <- paste0("Dim", seq_len(ncol(points)))
  structure(class = "wcmdscale", list(
    points = points, eig = x$eig, x = x$x, ac = x$ac, add = x$add, GOF = x$GOF,
    weights = x$weights, negaxes = x$negaxes, call = x$call))
}

# The two panels: the objects on two axes at equal scale, each axis titled
# by its share, and the share of each axis with the cumulative share and the
# broken-stick expectation.  groups colours the objects by a factor (col
# and pch then give a colour and a symbol per group); labels writes each
# object's label beside its point.
plot.pcoa <- function(x, choices = c(1L, 2L), col = NULL, pch = 19, groups = NULL,
                      labels = FALSE, cex = 1, ...) {
  k <- ncol(x$points)
  if (k < 1L) fail("the analysis has no axis with coordinates to draw")
  if (length(choices) != 2L || anyNA(choices) || any(choices < 1) || any(choices != round(choices))) {
    fail("choices must be two axis numbers")
  }
  n <- nrow(x$points)
  xy <- cbind(x$points[, min(choices[1L], k)],
              if (choices[2L] <= k) x$points[, choices[2L]] else numeric(n))
  share <- x$proportion_explained
  titles <- paste0("PC", choices, " (", percent(share[choices]), ")")
  if (!is.null(groups)) {
    groups <- as.factor(groups)
    if (length(groups) != n) fail("groups must give one group per object (", n, ")")
    levels_ <- levels(groups)
    if (is.null(col)) col <- palette()[seq_along(levels_) %% length(palette()) + 1L]
    col <- rep_len(col, length(levels_))
    pch <- rep_len(pch, length(levels_))
    point_col <- col[as.integer(groups)]
    point_pch <- pch[as.integer(groups)]
  } else {
    point_col <- if (is.null(col)) "black" else rep_len(col, n)
    point_pch <- rep_len(pch, n)
  }
  old <- par(mfrow = c(1L, 2L))
  on.exit(par(old))
  plot(xy, asp = 1, xlab = titles[1L], ylab = titles[2L], col = point_col, pch = point_pch,
       cex = cex, main = if (is.null(groups)) "Objects" else "", ...)
  abline(h = 0, v = 0, lty = 3, col = "grey60")
  if (isTRUE(labels) && !is.null(rownames(x$points))) {
    text(xy, labels = rownames(x$points), pos = 3, cex = 0.7 * cex, col = point_col)
  }
  if (!is.null(groups)) {
    # Above the panel, where it hides no point.
    legend("bottom", legend = levels_, col = col, pch = pch, bty = "n", cex = 0.8, horiz = TRUE,
           inset = c(0, 1), xpd = NA)
  }
  axes <- seq_len(x$axes)
  plot(axes, share[axes], type = "h", lwd = 6, lend = 1, col = "grey40",
       ylim = c(0, 1), xlab = "Axis", ylab = "Share of the variation", main = "Scree")
  lines(axes, x$cumulative_proportion[axes], type = "b", pch = 20)
  lines(axes, x$broken_stick[axes], type = "b", lty = 2, pch = 1, col = "firebrick")
  legend("right", legend = c("share", "cumulative", "broken stick"), lty = c(1, 1, 2),
         lwd = c(6, 1, 1), col = c("grey40", "black", "firebrick"), bty = "n", cex = 0.8)
  invisible(xy)
}

scores <- function(x, ...) UseMethod("scores")
as.wcmdscale <- function(x, ...) UseMethod("as.wcmdscale")
