<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>社区</title></head>
<body><script>location.replace('list.php?fid=3');</script></body></html>
